// The high-score client's connection: asynchronous operations and one event thread.
#include "platform/net/Client.h"

#include <asio.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qv::net {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;
using asio::ip::udp;

// What a queued event or write counts against its bound besides its bytes: more than a frame's
// head and the keeping of the entry, so that floods of tiny frames count too.
constexpr std::size_t kEntryCost = 256;

// Shared by the client object, the I/O thread that runs io and the dispatch thread that runs the
// handler. Members marked I/O thread only are touched only inside jobs posted to io. The atomics
// and the mutex-guarded fields are read from callers' threads. The dispatch thread holds its own
// shared_ptr to the state, so the state outlives a client that is destroyed from its handler.
struct Client::State {
    State(ClientHandler h, ClientSettings s) : handler(std::move(h)), settings(std::move(s)) {}

    ClientHandler handler;
    ClientSettings settings;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread ioThread;
    std::thread dispatchThread;
    // Starts at 1, so no operation ever gets handle 0; CancelOn and FailSends take 0 to mean every
    // operation.
    std::atomic<Handle> nextHandle{1};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> received{0};
    // Claimed by exchange in Connect, so only the first Connect proceeds; the shown code never
    // clears it, so a later Connect returns kErrAlreadyConnected even after the first one failed.
    std::atomic<bool> connectStarted{false};
    // Set on the I/O thread when ACCEPT arrives and read by Send and GetConnectionInfo on callers'
    // threads, hence atomic.
    std::atomic<bool> accepted{false};
    std::atomic<bool> closed{false};
    // Serialises Close: a second caller waits until the first has finished, then sees closed and
    // returns kOk.
    std::mutex closeMutex;
    // Guards posting to the I/O thread against its end, so no caller waits on work never run.
    std::mutex ioMutex;
    // Set by Close after its last RunOnIo and before io stops; from then on PostIo refuses work.
    bool ioStopped = false;

    template <typename Fn>
    bool PostIo(Fn&& fn) {
        std::lock_guard lock(ioMutex);
        // Refusing here lets RunOnIo skip its wait and lets Send, Connect and EnumHosts return
        // kErrClosed instead of blocking on a future that would never be set.
        if (ioStopped) return false;
        asio::post(io, std::forward<Fn>(fn));
        return true;
    }

    // Dispatch queue: an event and, for a DATA frame asking for it, the sequence to acknowledge.
    struct Queued {
        ClientEvent event;
        // Sent back as an ACK frame only after the handler has returned for this event.
        std::optional<std::uint32_t> ack;
    };
    std::mutex queueMutex;
    std::condition_variable queueReady;
    std::deque<Queued> queue;
    // Cost is subtracted only after the handler returns, so the event being handled still counts
    // against dispatchBytesMax.
    std::size_t queuedBytes = 0;  // counted bytes in the queue and in the running handler
    // Set by MustWaitToRead on the I/O thread; cleared by the dispatch thread, which then posts
    // ResumeRead.
    bool readPaused = false;      // the connection waits for the handler to catch up
    // Once set, Post drops new events, and DispatchLoop exits as soon as the queue is empty.
    bool stopDispatch = false;
    // Compared by the destructor and Close to detect a call made from inside the handler.
    std::thread::id dispatchId;

    // Enumeration (I/O thread only).
    struct Enumeration {
        Handle handle;
        udp::socket socket;
        asio::steady_timer timer;
        udp::endpoint target;
        // Random and non-zero; answers that carry another id are ignored.
        std::uint32_t queryId;
        std::array<std::uint8_t, kEnumQuerySize> query;
        std::array<std::uint8_t, 64> buffer{};
        udp::endpoint from;
    };
    // The callbacks also hold each entry by shared_ptr, so an erased enumeration stays alive until
    // its aborted operations have completed.
    std::map<Handle, std::shared_ptr<Enumeration>> enumerations;

    // Connection (I/O thread only).
    std::optional<tcp::socket> socket;
    // Bounds connectTimeout until TCP connects, then answerTimeout until ACCEPT or REJECT arrives.
    asio::steady_timer deadline{io};
    asio::steady_timer ticker{io};
    Handle connectHandle = 0;
    // Keeps kMsgConnectComplete to a single event per connect, whether it comes from ACCEPT,
    // REJECT, a fault or a cancel.
    bool connectOpen = false;  // the connect has not completed yet
    FrameReader reader;
    std::array<std::uint8_t, 4096> readBuffer{};
    // Bytes left here while reading waits are taken up by ResumeRead; Read is issued only once
    // they are all used, because each read refills readBuffer from its start.
    std::size_t readAt = 0;  // the bytes of readBuffer from readAt to readEnd are not taken yet
    std::size_t readEnd = 0;
    bool readWaiting = false;  // not reading until the handler or the server catches up
    Clock::time_point lastByteIn{};
    Clock::time_point lastByteOut{};  // the server last took bytes of ours, or writes began
    // Set when the first bytes of a frame arrive; the ticker drops the connection when one frame
    // takes longer than frameTimeout.
    Clock::time_point frameStart{};
    struct PendingSend {
        Handle handle;
        std::uintptr_t context;
        std::uint32_t sequence;
        // A synchronous send gets its result through this promise, and no event is posted for it.
        std::shared_ptr<std::promise<Result>> sync;  // set for a synchronous send
        // Completed when an ACK with a matching sequence arrives, not when the last byte is
        // written.
        bool awaitAck;
    };
    struct Write {
        Bytes bytes;
        std::optional<PendingSend> send;
    };
    std::deque<Write> writes;
    // Compared with writeBytesMax in MustWaitToRead, so a backlog of writes also pauses reading.
    std::size_t writeBytes = 0;  // counted bytes of the writes
    std::size_t frontTaken = 0;  // bytes of the first write the server took already
    // True while an async_write_some is in flight; the write callback checks it so that
    // completions arriving after Shut do nothing.
    bool writing = false;
    std::vector<PendingSend> awaitingAck;
    // Advanced only on the I/O thread in Send's posted job, so sequences follow the order of the
    // writes.
    std::uint32_t nextSequence = 1;

    // A 10-byte payload counts as 10 + 256 = 266 bytes.
    static std::size_t Cost(const ClientEvent& event) { return event.data.size() + kEntryCost; }

    void Post(ClientEvent event, std::optional<std::uint32_t> ack = std::nullopt) {
        {
            std::lock_guard lock(queueMutex);
            // After Close stops dispatch, events are dropped rather than queued for a thread that
            // is ending.
            if (stopDispatch) return;
            queuedBytes += Cost(event);
            queue.push_back({std::move(event), ack});
        }
        // Notifying after the lock is released spares the woken thread from blocking on it at
        // once.
        queueReady.notify_one();
    }

    void DispatchLoop() {
        for (;;) {
            Queued item;
            {
                std::unique_lock lock(queueMutex);
                queueReady.wait(lock, [&] { return !queue.empty() || stopDispatch; });
                // Wakes when stopping, but returns only once the queue is empty, so events already
                // queued are still delivered.
                if (queue.empty()) return;
                item = std::move(queue.front());
                queue.pop_front();
            }
            // Runs without the lock, so the handler may call Send or Cancel; Close called from
            // here returns kFail.
            handler(item.event);
            bool resume = false;
            {
                std::lock_guard lock(queueMutex);
                queuedBytes -= Cost(item.event);
                // Example: with dispatchBytesMax 1000, finishing a 266-cost event drops
                // queuedBytes from 1100 to 834, so reading resumes.
                if (readPaused && queuedBytes <= settings.dispatchBytesMax) {
                    readPaused = false;
                    resume = true;
                }
            }
            if (resume) PostIo([self = this] { self->ResumeRead(); });
            // The ACK goes out only after the handler has returned, so the server's completion
            // means this side has processed the data.
            if (item.ack) {
                PostIo([self = this, seq = *item.ack] {
                    Frame ack;
                    ack.kind = FrameKind::Ack;
                    ack.value = seq;
                    self->QueueWrite(*EncodeFrame(ack), std::nullopt);
                });
            }
        }
    }

    // --- enumeration ---

    void StartEnumeration(std::shared_ptr<Enumeration> e) {
        // Registered before anything is sent, so StopEnumeration can find the entry.
        enumerations[e->handle] = e;
        SendQuery(e);
        Receive(e);
    }

    void SendQuery(const std::shared_ptr<Enumeration>& e) {
        if (!e->socket.is_open()) return;
        // Send errors are ignored; the timer resends the query every enumInterval until
        // StopEnumeration cancels it, which ends the chain with an error code.
        e->socket.async_send_to(asio::buffer(e->query), e->target,
                                [](std::error_code, std::size_t) {});
        e->timer.expires_after(settings.enumInterval);
        e->timer.async_wait([this, e](std::error_code ec) {
            if (!ec) SendQuery(e);
        });
    }

    void Receive(const std::shared_ptr<Enumeration>& e) {
        if (!e->socket.is_open()) return;
        e->socket.async_receive_from(
            asio::buffer(e->buffer), e->from, [this, e](std::error_code ec, std::size_t n) {
                // An aborted receive or a closed socket ends the loop; any other error just
                // re-arms the receive below.
                if (ec == asio::error::operation_aborted || !e->socket.is_open()) return;
                if (!ec) {
                    auto answer = DecodeEnumAnswer(ByteSpan(e->buffer.data(), n));
                    // The host's address comes from the datagram's IPv4 sender, and its TCP port
                    // from the answer.
                    if (answer && answer->queryId == e->queryId && e->from.address().is_v4()) {
                        ClientEvent event;
                        event.id = kMsgEnumHostsResponse;
                        event.handle = e->handle;
                        event.host = {e->from.address().to_v4().to_string(), answer->tcpPort};
                        Post(std::move(event));
                    }
                }
                // Keeps listening after every datagram, so each host that answers each repeated
                // query yields its own event.
                Receive(e);
            });
    }

    void StopEnumeration(Handle handle) {
        auto it = enumerations.find(handle);
        // An unknown or already stopped handle is ignored.
        if (it == enumerations.end()) return;
        std::error_code ignored;
        it->second->timer.cancel();
        // Closing aborts the pending receive, whose callback then returns without re-arming.
        it->second->socket.close(ignored);
        enumerations.erase(it);
    }

    // --- connection ---

    void StartConnect(tcp::endpoint endpoint, Bytes hello) {
        socket.emplace(io);
        // Binding to port 0 leaves the choice of local port to the system; errors in this block
        // are not reported, and the connect goes on.
        if (!settings.localAddress.empty()) {
            std::error_code ec;
            const asio::ip::address from = asio::ip::make_address(settings.localAddress, ec);
            if (!ec) socket->open(endpoint.protocol(), ec);
            if (!ec) socket->bind(tcp::endpoint(from, 0), ec);
        }
        connectOpen = true;
        deadline.expires_after(settings.connectTimeout);
        // Before ACCEPT, Drop turns this into a connect completion with kErrTimedOut.
        deadline.async_wait([this](std::error_code ec) {
            if (!ec) Drop(kErrTimedOut);
        });
        socket->async_connect(endpoint, [this, hello = std::move(hello)](std::error_code ec) {
            // The socket was closed by a cancel, a Drop or Close; nothing more is reported for
            // this connect.
            if (!socket || !socket->is_open()) return;
            if (ec) {
                Drop(kErrNoConnection);
                return;
            }
            // The wait for the server's ACCEPT or REJECT gets a fresh bound; OnFrame cancels it.
            deadline.expires_after(settings.answerTimeout);
            deadline.async_wait([this](std::error_code e2) {
                if (!e2) Drop(kErrTimedOut);
            });
            lastByteIn = lastByteOut = Clock::now();
            // HELLO is queued before the first read and tick, so it is the first thing the server
            // receives.
            QueueWrite(hello, std::nullopt);
            Read();
            Tick();
        });
    }

    void Tick() {
        ticker.expires_after(settings.tick);
        ticker.async_wait([this](std::error_code ec) {
            if (ec || !socket || !socket->is_open()) return;
            const auto now = Clock::now();
            // Without this reset, a long wait for our own handler would look like server silence
            // and drop the connection.
            if (readWaiting) {
                // Our own wait, not the server's silence; a server that takes none of our
                // bytes meanwhile is silent all the same.
                lastByteIn = now;
                if (reader.InFrame()) frameStart = now;
            }
            // Drops the connection when nothing has arrived for idleTimeout, when queued writes
            // have not been taken for idleTimeout, or when one frame has been arriving for longer
            // than frameTimeout.
            if (now - lastByteIn >= settings.idleTimeout ||
                (writing && now - lastByteOut >= settings.idleTimeout) ||
                (reader.InFrame() && now - frameStart >= settings.frameTimeout)) {
                Drop(kErrConnectionLost);
                return;
            }
            // Pings only after ACCEPT, when no write is in flight and nothing has been written for
            // pingAfter; the value is the clock count cut to 32 bits, and the reply is ignored.
            if (accepted && !writing && now - lastByteOut >= settings.pingAfter) {
                Frame ping;
                ping.kind = FrameKind::Ping;
                ping.value = static_cast<std::uint32_t>(now.time_since_epoch().count());
                QueueWrite(*EncodeFrame(ping), std::nullopt);
            }
            Tick();
        });
    }

    void Read() {
        socket->async_read_some(asio::buffer(readBuffer),
                                [this](std::error_code ec, std::size_t n) {
                                    // The socket was closed while the read was pending; the closer
                                    // has already reported the end.
                                    if (!socket || !socket->is_open()) return;
                                    if (ec) {
                                        Drop(kErrConnectionLost);
                                        return;
                                    }
                                    lastByteIn = Clock::now();
                                    // Safe only because TakeFrames issues a read only after it has
                                    // used every byte of the previous one.
                                    readAt = 0;
                                    readEnd = n;
                                    TakeFrames();
                                });
    }

    // Handles what the last read brought, one frame at a time, and reads on; stops after the
    // frame that passed a bound, the rest kept for when the handler or the server catches up.
    void TakeFrames() {
        while (readAt < readEnd) {
            if (!reader.InFrame()) frameStart = lastByteIn;  // a frame begins with these bytes
            std::optional<Frame> frame;
            auto status = FrameReader::Status::Ok;
            // PushOne takes at most one frame's bytes and returns how many it used, setting frame
            // when one completes.
            readAt += reader.PushOne(ByteSpan(readBuffer.data() + readAt, readEnd - readAt), frame,
                                     status);
            // A false return means the connection has ended, so the loop stops without reading
            // again.
            if (frame && !OnFrame(*frame)) return;
            if (status == FrameReader::Status::Bad) {
                Drop(kErrConnectionLost);
                return;
            }
            // Checked only after a whole frame, so waits always begin at a frame boundary; the
            // rest of the buffer stays between readAt and readEnd.
            if (frame && MustWaitToRead()) {
                SetReadWaiting(true);
                return;
            }
        }
        Read();
    }

    void SetReadWaiting(bool waiting) {
        readWaiting = waiting;
        // The optional callback runs on the I/O thread each time reading starts or stops waiting.
        if (settings.readWaitChanged) settings.readWaitChanged(waiting);
    }

    // Whether the handler is behind or our writes are past their cap. The dispatch thread
    // resumes reading for the one, the writes' progress for the other.
    bool MustWaitToRead() {
        bool behind = false;
        {
            std::lock_guard lock(queueMutex);
            // Ignored once dispatch is stopping, so Close never leaves reading paused on a queue
            // that will not drain.
            behind = queuedBytes > settings.dispatchBytesMax && !stopDispatch;
            if (behind) readPaused = true;
        }
        return behind || writeBytes > settings.writeBytesMax;
    }

    void ResumeRead() {
        // Called both from the dispatch thread's post and after every finished write, so it
        // rechecks both bounds and does nothing unless reading is waiting.
        if (!readWaiting || !socket || !socket->is_open() || MustWaitToRead()) return;
        SetReadWaiting(false);
        lastByteIn = Clock::now();
        if (reader.InFrame()) frameStart = lastByteIn;
        TakeFrames();
    }

    // False when the connection ended.
    bool OnFrame(Frame& f) {
        // Before ACCEPT, only ACCEPT or REJECT is allowed; any other frame fails the connect.
        if (!accepted) {
            if (f.kind == FrameKind::Accept) {
                accepted = true;
                deadline.cancel();
                CompleteConnect(kOk, std::move(f.payload));
                return true;
            }
            if (f.kind == FrameKind::Reject) {
                deadline.cancel();
                // The REJECT payload reaches the handler with kErrHostRejected; Shut then closes
                // the socket, so pending callbacks return quietly.
                CompleteConnect(kErrHostRejected, std::move(f.payload));
                Shut(kErrConnectionLost);
                return false;
            }
            Drop(kErrConnectionLost);
            return false;
        }
        switch (f.kind) {
            case FrameKind::Data: {
                received += f.payload.size();
                ClientEvent event;
                event.id = kMsgReceive;
                event.data = std::move(f.payload);
                std::optional<std::uint32_t> ack;
                // The server asked for an ACK; its sequence travels in value.
                if (f.flags & kDataAckFlag) ack = f.value;
                Post(std::move(event), ack);
                return true;
            }
            case FrameKind::Ack:
                // Only the first send with this sequence completes; an ACK for an unknown sequence
                // is ignored.
                for (auto it = awaitingAck.begin(); it != awaitingAck.end(); ++it) {
                    if (it->sequence == f.value) {
                        PendingSend done = *it;
                        awaitingAck.erase(it);
                        CompleteSend(done, kOk);
                        break;
                    }
                }
                return true;
            case FrameKind::DestroyPlayer: {
                ClientEvent event;
                event.id = kMsgDestroyPlayer;
                event.playerId = f.value;
                Post(std::move(event));
                return true;
            }
            case FrameKind::Bye:
                // A BYE ends the session with kErrConnectionLost, the same as a fault.
                Drop(kErrConnectionLost);
                return false;
            case FrameKind::Ping: {
                Frame pong;
                pong.kind = FrameKind::Pong;
                pong.value = f.value;
                QueueWrite(*EncodeFrame(pong), std::nullopt);
                return true;
            }
            case FrameKind::Pong:
                return true;
            default:
                // Unknown frame kinds end the connection.
                Drop(kErrConnectionLost);
                return false;
        }
    }

    void CompleteConnect(Result result, Bytes reply) {
        if (!connectOpen) return;
        connectOpen = false;
        ClientEvent event;
        event.id = kMsgConnectComplete;
        event.handle = connectHandle;
        event.result = result;
        event.data = std::move(reply);
        Post(std::move(event));
    }

    void CompleteSend(const PendingSend& send, Result result) {
        // A synchronous sender is blocked in Send on this promise's future, so no event is posted
        // for it.
        if (send.sync) {
            send.sync->set_value(result);
            return;
        }
        ClientEvent event;
        event.id = kMsgSendComplete;
        event.handle = send.handle;
        event.result = result;
        event.context = send.context;
        Post(std::move(event));
    }

    static std::size_t Cost(const Write& w) { return w.bytes.size() + kEntryCost; }

    void QueueWrite(Bytes bytes, std::optional<PendingSend> send) {
        if (!socket || !socket->is_open()) {
            // With no open socket, the send fails at once instead of waiting in a queue that
            // nothing will drain.
            if (send) CompleteSend(*send, kErrNoConnection);
            return;
        }
        writes.push_back({std::move(bytes), std::move(send)});
        writeBytes += Cost(writes.back());
        if (!writing) {
            // The server's time to take the bytes starts now; the ticker drops the connection if
            // it takes nothing within idleTimeout.
            lastByteOut = Clock::now();  // the server's time to take them starts now
            WriteNext();
        }
    }

    void WriteNext() {
        if (writes.empty() || !socket || !socket->is_open()) {
            writing = false;
            return;
        }
        writing = true;
        const Bytes& front = writes.front().bytes;
        // One write is in flight at a time; after a partial write it resumes at frontTaken.
        socket->async_write_some(asio::buffer(front.data() + frontTaken, front.size() - frontTaken),
                                 [this](std::error_code ec, std::size_t n) {
                                     if (writes.empty() || !writing) return;  // failed away already
                                     if (ec) {
                                         Drop(kErrConnectionLost);
                                         return;
                                     }
                                     lastByteOut = Clock::now();
                                     frontTaken += n;
                                     // Example: 60 of a 100-byte frame taken, so the next write
                                     // sends the other 40, starting at offset 60.
                                     if (frontTaken < writes.front().bytes.size()) {
                                         WriteNext();
                                         return;
                                     }
                                     frontTaken = 0;
                                     Write done = std::move(writes.front());
                                     writes.pop_front();
                                     writeBytes -= Cost(done);
                                     if (done.send) {
                                         // Written sends that wait for an ACK move to awaitingAck;
                                         // all other sends complete with kOk here.
                                         if (done.send->awaitAck) {
                                             awaitingAck.push_back(*done.send);
                                         } else {
                                             CompleteSend(*done.send, kOk);
                                         }
                                     }
                                     WriteNext();
                                     // Finishing a write lowers writeBytes, which may bring it
                                     // back under writeBytesMax and let reading go on.
                                     ResumeRead();
                                 });
    }

    // Fails every open send with result.
    void FailSends(Result result, Handle only = 0) {
        std::deque<Write> keep;
        for (auto& w : writes) {
            // The write in flight stays in the queue and is completed when its last byte is
            // written.
            if (w.send && (only == 0 || w.send->handle == only) &&
                !(&w == &writes.front() && writing)) {
                CompleteSend(*w.send, result);
                writeBytes -= Cost(w);
            } else {
                keep.push_back(std::move(w));
            }
        }
        writes = std::move(keep);
        std::vector<PendingSend> still;
        for (auto& s : awaitingAck) {
            // An only of 0 fails every send awaiting ACK; otherwise it fails only those with that
            // handle.
            if (only == 0 || s.handle == only) {
                CompleteSend(s, result);
            } else {
                still.push_back(s);
            }
        }
        awaitingAck = std::move(still);
    }

    // Closes the socket; writes still queued or under way complete with result.
    void Shut(Result result) {
        std::error_code ignored;
        deadline.cancel();
        ticker.cancel();
        if (socket) socket->close(ignored);
        // Used directly only for REJECT and by Close; Drop and CancelOn first fail sends through
        // FailSends.
        for (auto& w : writes) {
            if (w.send) CompleteSend(*w.send, result);
        }
        writes.clear();
        writeBytes = 0;
        frontTaken = 0;
        writing = false;
    }

    // The connection ended by fault: before ACCEPT the connect fails, later the session ends.
    void Drop(Result result) {
        // A connection that is already closed is not reported twice, so the first fault decides
        // the result.
        if (!socket || !socket->is_open()) return;
        const bool wasAccepted = accepted;
        // The sends always fail with kErrConnectionLost; result goes only to the connect
        // completion or the session-end event.
        FailSends(kErrConnectionLost);
        Shut(kErrConnectionLost);
        if (!wasAccepted) {
            CompleteConnect(result, {});
        } else {
            ClientEvent event;
            event.id = kMsgTerminateSession;
            event.result = result;
            Post(std::move(event));
        }
    }

    void CancelOn(Handle handle) {
        // Handle 0 cancels every enumeration, an open connect and every send; any other handle
        // cancels just the operations that carry it.
        if (handle == 0) {
            while (!enumerations.empty()) StopEnumeration(enumerations.begin()->first);
        } else {
            StopEnumeration(handle);
        }
        // Once a connect has completed, its handle no longer closes the connection here; only
        // Close ends an accepted session.
        if (connectOpen && (handle == 0 || handle == connectHandle)) {
            CompleteConnect(kErrUserCancel, {});
            std::error_code ignored;
            deadline.cancel();
            ticker.cancel();
            if (socket) socket->close(ignored);
        }
        FailSends(kErrUserCancel, handle);
    }

    // Runs fn on the I/O thread and waits for it.
    template <typename Fn>
    void RunOnIo(Fn fn) {
        std::promise<void> done;
        auto future = done.get_future();
        // Capturing by reference is sound only because the caller waits; it must never be called
        // on the I/O thread, which would wait on itself. If I/O has stopped, fn never runs and
        // this returns at once.
        if (PostIo([&] {
                fn();
                done.set_value();
            })) {
            future.wait();
        }
    }
};

Client::Client(ClientHandler handler, ClientSettings settings)
    : state_(std::make_shared<State>(std::move(handler), std::move(settings))) {
    // The work guard keeps io.run from returning while there is nothing to do; Close resets it.
    state_->work.emplace(state_->io.get_executor());
    state_->ioThread = std::thread([s = state_.get()] { s->io.run(); });
    // The dispatch thread holds the state: a client destroyed from its handler outlives it.
    state_->dispatchThread = std::thread([s = state_] { s->DispatchLoop(); });
    state_->dispatchId = state_->dispatchThread.get_id();
}

Client::~Client() {
    if (std::this_thread::get_id() == state_->dispatchId) {
        // Destroyed from its own handler: the threads cannot be joined here.
        state_->dispatchThread.detach();
    }
    // After the detach, Close no longer sees the dispatch thread as joinable, so it proceeds; the
    // detached thread ends once the queue is empty, keeping the state alive.
    Close();
}

Result Client::EnumHosts(const std::string& host, Handle& handle) {
    State& s = *state_;
    if (s.closed) return kErrClosed;
    asio::ip::address_v4 address;
    // An empty host queries the configured subnet target by broadcast; otherwise a dotted IPv4
    // address or the first resolved name is used.
    const bool subnet = host.empty();
    std::error_code ec;
    if (subnet) {
        address = asio::ip::make_address_v4(s.settings.subnetTarget, ec);
        if (ec) return kErrAddressing;
    } else {
        address = asio::ip::make_address_v4(host, ec);
        if (ec) {
            std::vector<std::string> found;
            const Resolver resolve =
                s.settings.resolve ? s.settings.resolve : Resolver(ResolveIpv4);
            if (resolve(host, found) != 0 || found.empty()) return kErrAddressing;
            address = asio::ip::make_address_v4(found.front(), ec);
            if (ec) return kErrAddressing;
        }
    }
    std::random_device random;
    std::uint32_t id = 0;
    while (id == 0) id = random();
    handle = s.nextHandle++;
    auto e = std::shared_ptr<State::Enumeration>(
        new State::Enumeration{handle,
                               udp::socket(s.io),
                               asio::steady_timer(s.io),
                               udp::endpoint(address, s.settings.enumPort),
                               id,
                               EncodeEnumQuery(id),
                               {},
                               {}});
    e->socket.open(udp::v4(), ec);
    if (!ec && subnet) e->socket.set_option(asio::socket_base::broadcast(true), ec);
    // On failure the handle is still used up, and nothing is posted.
    if (ec) return kFail;
    // Answers arrive later as kMsgEnumHostsResponse events until the handle is cancelled.
    return s.PostIo([&s, e] { s.StartEnumeration(e); }) ? kPending : kErrClosed;
}

Result Client::Cancel(Handle handle) {
    State& s = *state_;
    if (s.closed) return kErrClosed;
    // Returns only after the cancel has run, so every completion it causes is already queued.
    s.RunOnIo([&] { s.CancelOn(handle); });
    return kOk;
}

Result Client::Connect(const HostAddress& host, const std::string& playerName,
                       const Bytes& connectData, Handle& handle) {
    State& s = *state_;
    if (s.closed) return kErrClosed;
    std::error_code ec;
    const auto address = asio::ip::make_address_v4(host.ip, ec);
    if (ec) return kErrAddressing;
    Frame hello;
    hello.kind = FrameKind::Hello;
    hello.name = playerName;
    hello.payload = connectData;
    auto bytes = EncodeFrame(hello);
    // The address and HELLO are checked before connectStarted is claimed, so a bad call does not
    // use up the one connect.
    if (!bytes) return kErrInvalidParam;
    if (s.connectStarted.exchange(true)) return kErrAlreadyConnected;
    handle = s.nextHandle++;
    const bool posted = s.PostIo([&s, h = handle, endpoint = tcp::endpoint(address, host.port),
                                  b = std::move(*bytes)]() mutable {
        // The handle is stored on the I/O thread, where CompleteConnect reads it.
        s.connectHandle = h;
        s.StartConnect(endpoint, std::move(b));
    });
    return posted ? kPending : kErrClosed;
}

Result Client::Send(const Bytes& message, std::uint32_t flags, std::uintptr_t context,
                    Handle& handle) {
    State& s = *state_;
    if (s.closed) return kErrClosed;
    if (!s.accepted) return kErrNoConnection;
    Frame data;
    data.kind = FrameKind::Data;
    data.payload = message;
    // A synchronous send completes when it is written, never on the server's ACK.
    const bool awaitAck = (flags & kSendCompleteOnProcess) != 0 && (flags & kSendSync) == 0;
    data.flags = awaitAck ? kDataAckFlag : 0;
    State::PendingSend send{s.nextHandle++, context, 0, nullptr, awaitAck};
    std::future<Result> result;
    if (flags & kSendSync) {
        send.sync = std::make_shared<std::promise<Result>>();
        result = send.sync->get_future();
    } else {
        handle = send.handle;
    }
    const bool posted = s.PostIo([&s, data = std::move(data), send]() mutable {
        data.value = s.nextSequence++;
        send.sequence = data.value;
        auto bytes = EncodeFrame(data);
        if (!bytes) {
            s.CompleteSend(send, kErrInvalidParam);
            return;
        }
        const auto size = data.payload.size();
        s.QueueWrite(std::move(*bytes), send);
        // Only payload bytes are counted, and only when the frame was queued on an open socket.
        if (s.socket && s.socket->is_open()) s.sent += size;
    });
    if (!posted) return kErrClosed;
    // Blocks until the write finishes or fails; Close still runs the job posted before it stopped,
    // so this returns.
    if (flags & kSendSync) return result.get();
    return kPending;
}

Result Client::GetConnectionInfo(ConnectionInfo& info) const {
    info.bytesSent = state_->sent;
    info.bytesReceived = state_->received;
    // The counters are filled in even when there is no connection.
    return state_->accepted ? kOk : kErrNoConnection;
}

Result Client::Close() {
    State& s = *state_;
    // Closing from inside the handler would have to join the calling thread, so it is refused,
    // unless the destructor has already detached that thread.
    if (std::this_thread::get_id() == s.dispatchId && s.dispatchThread.joinable()) return kFail;
    std::lock_guard lock(s.closeMutex);
    if (s.closed.exchange(true)) return kOk;
    s.RunOnIo([&] {
        s.CancelOn(0);
        s.Shut(kErrUserCancel);
        // Resetting the socket makes every later check of the socket fail early.
        s.socket.reset();
    });
    {
        std::lock_guard ioLock(s.ioMutex);
        s.ioStopped = true;
    }
    s.work.reset();
    // Stopping after the last RunOnIo means no caller is left waiting on work that will never run.
    s.io.stop();
    if (s.ioThread.joinable()) s.ioThread.join();
    // Work posted before the end still runs, so a synchronous send waiting on it returns.
    s.io.restart();
    s.io.poll();
    {
        std::lock_guard queueLock(s.queueMutex);
        // The dispatch thread still delivers the events already queued before it exits; later
        // Posts are dropped.
        s.stopDispatch = true;
    }
    s.queueReady.notify_all();
    if (s.dispatchThread.joinable()) s.dispatchThread.join();
    return kOk;
}

}  // namespace qv::net
